# An imported module that does not parse fails emit-ir as it fails the build.
args: emit-ir {file}
