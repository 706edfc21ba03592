args: explain W0201
