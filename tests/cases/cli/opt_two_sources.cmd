args: check check_ok.vesk fmt_prints.vesk
