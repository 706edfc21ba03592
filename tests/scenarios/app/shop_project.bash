# The shop project both SQLite scenarios start from: the manifest, the
# users and posts migrations, and the rows/migration helpers they use.
mkdir -p shop/database/migrations shop/database/seeders
printf '[package]\nname = "shop"\n' > shop/vesk.toml
rows() { sqlite3 shop/database/app.db "$1"; }
migration() { cat > "shop/database/migrations/$1.vesk"; }

migration 2026_01_01_000000_create_users << 'EOF'
import { schema, Table } from "std:vdo"

export fun up_create_users() : void {
    schema().create("users", fun(Table t) : void {
        t.id()
        t.varchar("name", 100)
        t.varchar("email", 255).unique()
        t.timestamps()
    })
}

export fun down_create_users() : void {
    schema().drop("users")
}
EOF
migration 2026_01_02_000000_create_posts << 'EOF'
import { schema, Table } from "std:vdo"

export fun up_create_posts() : void {
    schema().create("posts", fun(Table t) : void {
        t.id()
        t.varchar("title", 80)
        t.bigint("user_id").foreign("user_id", "users")
        t.timestamps()
        t.soft_deletes()
    })
}

export fun down_create_posts() : void {
    schema().drop("posts")
}
EOF
