# The package words reach their handlers; outside a project there is nothing to install.
args: install --frozen
