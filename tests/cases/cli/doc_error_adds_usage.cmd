args: doc
