args: test {file}
setup: printf 'APP_KEY="base64:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="\n' > .env
unset: APP_KEY
env: VESK_SANITIZE=address,undefined
