# A crate the manifest's [build] lists is built by cargo and its archive linked.
args: run cargo_crate/main.vesk -o {out}/prog
copy: cargo_crate/vesk.toml
copy: cargo_crate/main.vesk
copy: cargo_crate/adder/Cargo.toml
copy: cargo_crate/adder/src/lib.rs
