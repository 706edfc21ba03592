# The pattern is a case-sensitive substring of the path; the last --filter wins.
args: test --filter mixed passing.vesk mixed.vesk Passing.vesk --filter pass
