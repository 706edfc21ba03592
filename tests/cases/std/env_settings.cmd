args: test {file}
setup: printf '# settings\nAPP_NAME = shop   # the name\nEMPTY=\nQUOTED="a b"\nSPACED =  x = y \nTWICE=first\nTWICE=second\nCRLF=dos\r\nexport PLAIN=1\n  # COMMENTED=1\nEMPTY_IN_ENV=from file\nno equals sign\n' > .env
env: FROM_ENV=yes
env: EMPTY_IN_ENV=
unset: NOWHERE
env: VESK_SANITIZE=address,undefined
