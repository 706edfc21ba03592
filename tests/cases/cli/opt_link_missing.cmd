args: a.vesk --link
