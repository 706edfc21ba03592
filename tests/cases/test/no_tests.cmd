# No paths and no tests/ folder: nothing to run is no failure.
args: test
copy: no_tests.cmd
