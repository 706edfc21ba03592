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
if [ "$stamp" = "$before" ] || [ "$stamp" = "$after" ]; then echo "stamp is UTC"; else echo "stamp $stamp, UTC $before"; fi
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
