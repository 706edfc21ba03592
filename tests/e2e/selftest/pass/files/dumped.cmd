args: dump
env: VESK_DUMP_IR=dump.ll
file: dump.ll
