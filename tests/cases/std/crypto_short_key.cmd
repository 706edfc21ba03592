args: run {file}
copy: crypto_short_key.vesk
env: APP_KEY=base64:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==
