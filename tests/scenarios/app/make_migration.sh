# make:migration: names, both templates, UTC stamps, the project root from a
# subdirectory, and the names it refuses.
stamped() { "$@" | sed -E 's/[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{6}/<stamp>/g'; }

mkdir -p shop/src/pages
printf '[package]\nname = "shop"\n' > shop/vesk.toml

# From a subdirectory the files land under the project root.
before=$(date -u +%Y_%m_%d_%H%M%S)
at shop/src/pages stamped run env TZ=Pacific/Kiritimati vevez make:migration create_posts.vesk
after=$(date -u +%Y_%m_%d_%H%M%S)
stamp=$(ls shop/database/migrations | sed -E 's/^([0-9_]{17})_.*/\1/')
if [[ ! "$stamp" < "$before" && ! "$stamp" > "$after" ]]; then echo "stamp is UTC"; else echo "stamp $stamp, UTC $before to $after"; fi
at shop/src/pages stamped run vevez make:migration " add-flag-to-users "
ls shop/src/pages
ls shop/database/migrations | sed -E 's/^[0-9_]{17}_/<stamp>_/'
cat shop/database/migrations/*_create_posts.vesk
cat shop/database/migrations/*_add_flag_to_users.vesk

# Refused names, and a name a file already derives.
at shop run vevez make:migration
at shop run vevez make:migration 2fast
at shop run vevez make:migration add.index
at shop run vevez make:migration "  "
at shop run vevez make:migration create_
stamped at shop run vevez make:migration create_posts
ls shop/database/migrations | wc -l

# From a model: the file is named after the model's table, whatever the name given.
mkdir -p shop/models
printf '@soft_deletes\nexport struct BlogPost {\n    long id\n    @max_len(80) string title\n    long user_id\n    string? published_at\n    string created_at\n}\n' > shop/models/BlogPost.vesk
at shop/src stamped run vevez make:migration anything --from BlogPost
cat shop/database/migrations/*_create_blog_posts.vesk
at shop stamped run vevez make:migration --from=BlogPost
at shop run vevez make:migration --from Missing
# A live table's name goes into the describe program: only identifiers.
at shop run vevez make:migration 'create_a"b' --from db
at shop run vevez make:migration --from db
ls -A shop
