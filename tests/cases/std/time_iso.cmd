args: test {file}
env: VESK_SANITIZE=address,undefined
