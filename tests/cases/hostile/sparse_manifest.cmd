setup: truncate -s 100G vesk.toml
