args: --color always explain E0102
