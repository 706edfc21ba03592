# Appending to a text on wasm32 grows it in place and prints what the native program prints.
sh: sh appends/run.sh
copy: appends/run.sh
copy: appends/texts.expected
