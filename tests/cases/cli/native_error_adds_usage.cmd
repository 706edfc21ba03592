args: native new my-app
