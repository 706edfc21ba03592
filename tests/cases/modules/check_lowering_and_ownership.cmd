# check reports what the build of each module would refuse, at the module's
# own file: a construct the lowering does not handle yet, an ownership finding.
args: check {file}
