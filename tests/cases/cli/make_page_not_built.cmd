args: make:page about
