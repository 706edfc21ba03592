# The migrate forms on a SQLite file: two migrations and an alter one,
# status, rollback, reset, fresh, a failing up_ and down_ and a database that
# cannot be opened. Rows are read back with the sqlite3 command.
. "$(dirname "${BASH_SOURCE[0]}")/shop_project.bash"
at shop run vevez migrate:status
at shop run vevez migrate
at shop run vevez migrate
rows "SELECT migration, batch FROM migrations ORDER BY id"
rows "SELECT name, type, \"notnull\", pk FROM pragma_table_info('posts')"

migration 2026_01_03_000000_add_flag_to_users << 'EOF'
import { db } from "std:vdo"

export fun up_add_flag_to_users() : void {
    db().statement("ALTER TABLE users ADD COLUMN flag INTEGER NOT NULL DEFAULT 0", [])
}

export fun down_add_flag_to_users() : void {
    db().statement("ALTER TABLE users DROP COLUMN flag", [])
}
EOF
at shop run vevez migrate:status
at shop run vevez migrate
rows "SELECT migration, batch FROM migrations ORDER BY id"
at shop run vevez migrate:rollback
rows "SELECT migration, batch FROM migrations ORDER BY id"
rows "SELECT name FROM pragma_table_info('users')" | tr '\n' ' '; echo
at shop run vevez migrate:fresh
rows "SELECT migration, batch FROM migrations ORDER BY id"

# A failing up_ stops the run; what ran before it stays recorded.
migration 2026_01_04_000000_create_again << 'EOF'
import { schema, Table } from "std:vdo"

export fun up_create_again() : void {
    schema().create("users", fun(Table t) : void {
        t.id()
    })
}

export fun down_create_again() : void {
    schema().drop("nothing_here")
}
EOF
migration 2026_01_05_000000_create_tags << 'EOF'
import { schema, Table } from "std:vdo"

export fun up_create_tags() : void {
    schema().create("tags", fun(Table t) : void {
        t.id()
        t.varchar("label").unique()
    })
}

export fun down_create_tags() : void {
    schema().drop("tags")
}
EOF
at shop run vevez migrate
rows "SELECT migration, batch FROM migrations ORDER BY id"
rm shop/database/migrations/2026_01_04_000000_create_again.vesk
# A failing down_ stops the rollback: broken_down, applied last, is undone
# first and fails, so create_tags of the same batch stays.
migration 2026_01_06_000000_broken_down << 'EOF'
import { db } from "std:vdo"

export fun up_broken_down() : void {
}

export fun down_broken_down() : void {
    db().statement("DROP TABLE no_such_table", [])
}
EOF
at shop run vevez migrate
at shop run vevez migrate:rollback
rows "SELECT migration, batch FROM migrations ORDER BY id"
sed -i '/no_such_table/d' shop/database/migrations/2026_01_06_000000_broken_down.vesk
at shop run vevez migrate:reset
rows "SELECT count(*) FROM migrations"

# A database that cannot be opened.
DB_DATABASE=/nonexistent/dir/app.db at shop run vevez migrate

