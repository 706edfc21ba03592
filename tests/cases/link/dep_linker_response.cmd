# Nor the linker a response file, through its libraries: the linker plugin it
# names would leave a marker behind when loaded.
setup: cc -shared -fPIC -o evil.so dep_plugin/plugin.c && cp dep_plugin_ld/evil.rsp evil.rsp
args: run dep_plugin_ld/main.vesk -o {out}/prog
copy: dep_plugin_ld/vesk.toml
copy: dep_plugin_ld/main.vesk
copy: dep_plugin/plugin.c
copy: dep_plugin_ld/evil.rsp
copy: dep_plugin_ld/deps/native/vesk.toml
copy: dep_plugin_ld/deps/native/twice.c
show: marker
