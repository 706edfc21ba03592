# The migrate forms, db:seed and db:wipe where no database is reached: an
# empty project, refusals before any program is written, and production.
mkdir -p shop
printf '[package]\nname = "shop"\n' > shop/vesk.toml
for word in migrate migrate:rollback migrate:reset migrate:fresh; do
  at shop run vevez "$word"
done
# status runs its program even with no migrations; it cannot open the
# database file of a project without database/, and the program file does not stay.
at shop run vevez migrate:status | tail -2
[ -e shop/.vesk/build/__migrate.vesk ] || echo "no program left"
at shop run vevez db:seed
mkdir -p shop/database/seeders
echo 'export fun seed_users() : void {}' > shop/database/seeders/UserSeeder.vesk
at shop run vevez db:seed --only posts
echo 'export fun seed_bad() : void {}' > shop/database/seeders/bad-name.vesk
at shop run vevez db:seed
rm shop/database/seeders/bad-name.vesk

mkdir -p shop/database/migrations shop/src
echo '' > shop/database/migrations/2026_01_01_000000_create-users.vesk
at shop/src run vevez migrate
rm shop/database/migrations/2026_01_01_000000_create-users.vesk
at shop run vevez make:migration create_users > /dev/null
cp shop/database/migrations/*_create_users.vesk shop/database/migrations/add_index.vesk
cp shop/database/migrations/*_create_users.vesk shop/database/migrations/create_users.vesk
at shop run vevez migrate | sed -E 's/[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{6}/<stamp>/g'
rm shop/database/migrations/create_users.vesk

# In production the forms that destroy tables want --force.
echo 'APP_ENV=production' > shop/.env
at shop run vevez migrate:fresh --seed
at shop run vevez migrate:reset
at shop run vevez db:wipe
