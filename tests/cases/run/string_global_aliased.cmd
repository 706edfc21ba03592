# A text read from a string module variable and still in use while a call replaces the variable stays readable; the replaced texts are freed.
args: run {file} -o {out}/prog
