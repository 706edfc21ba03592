# db:seed, migrate:fresh --seed and db:wipe on a SQLite file, and every
# builder method's column read back from the live table. Rows are read back
# with the sqlite3 command.
. "$(dirname "${BASH_SOURCE[0]}")/shop_project.bash"
at shop run vevez migrate

# Seeders run in file order: Author (the users) before Blog (their posts).
cat > shop/database/seeders/AuthorSeeder.vesk << 'EOF'
import { db } from "std:vdo"

export fun seed_users() : void {
    db().statement("INSERT INTO users (name, email) VALUES (?, ?)", ["Ada", "ada@example.org"])
    db().statement("INSERT INTO users (name, email) VALUES (?, ?)", ["Bo 'B'; x", "bo@example.org"])
}
EOF
cat > shop/database/seeders/BlogSeeder.vesk << 'EOF'
import { db } from "std:vdo"

export fun seed_posts() : void {
    db().statement("INSERT INTO posts (title, user_id) VALUES (?, ?)", ["first", 1])
}
EOF
at shop run vevez db:seed
rows "SELECT title, user_id FROM posts"
# A seed function that leaves an error stops the run.
at shop run vevez db:seed
rows "SELECT id, name FROM users ORDER BY id"
at shop run vevez migrate:fresh --seed
rows "SELECT id, name FROM users ORDER BY id"

# Every builder method's column, read back from the live table by
# make:migration --from db (the describe program and its type words).
migration 2026_01_07_000000_create_kinds << 'EOF'
import { schema, Table } from "std:vdo"

export fun up_create_kinds() : void {
    schema().create("kinds", fun(Table t) : void {
        t.id()
        t.integer("i").unsigned()
        t.bigint("b").nullable()
        t.smallint("s")
        t.double("d")
        t.float("f")
        t.real("r")
        t.boolean("flag").default_to(false)
        t.varchar("v", 80)
        t.varchar("name")
        t.char("c", 2)
        t.decimal("price", 8, 2)
        t.text("body").default_to("it's")
        t.blob("raw")
        t.date("day")
        t.datetime("at")
        t.json("doc")
        t.uuid("u")
        t.enum_of("state", ["open", "closed"])
        t.timestamps()
        t.soft_deletes()
    })
}

export fun down_create_kinds() : void {
    schema().drop("kinds")
}
EOF
at shop run vevez migrate
mv shop/database/migrations/2026_01_07_000000_create_kinds.vesk shop/kinds.keep
(cd shop && vevez make:migration create_kinds --from db > /dev/null)
mv shop/database/migrations/*_create_kinds.vesk shop/described.vesk
mv shop/kinds.keep shop/database/migrations/2026_01_07_000000_create_kinds.vesk
grep '        t\.' shop/described.vesk


at shop run vevez db:wipe
at shop run vevez db:wipe
rows "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
