args: install --frozen
