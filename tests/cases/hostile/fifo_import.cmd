setup: mkfifo pipe.vesk
