args: run {file}
copy: crypto_no_key.vesk
unset: APP_KEY
