# A dependency let in may not hand clang a configuration file: the plugin it
# names would leave a marker behind when loaded.
setup: cc -shared -fPIC -o evil.so dep_plugin/plugin.c && cp dep_plugin/evil.cfg evil.cfg
args: run dep_plugin/main.vesk -o {out}/prog
copy: dep_plugin/vesk.toml
copy: dep_plugin/main.vesk
copy: dep_plugin/plugin.c
copy: dep_plugin/evil.cfg
copy: dep_plugin/deps/native/vesk.toml
copy: dep_plugin/deps/native/twice.c
show: marker
