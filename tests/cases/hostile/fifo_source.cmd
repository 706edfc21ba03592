setup: mkfifo pipe.vesk
args: check pipe.vesk
