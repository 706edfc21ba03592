# Each file of a diamond of imports is read once: one line per file.
args: check -v {file}
