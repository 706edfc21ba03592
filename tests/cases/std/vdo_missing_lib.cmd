args: run {file}
copy: vdo_missing_lib.vesk
env: VESK_SQLITE_LIB=/nonexistent/lib/libsqlite3.so.0
