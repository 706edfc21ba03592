# remove (rm): manifest lines, trees and the lock.
package json
package uses-json
write uses-json vesk.toml "[dependencies]
json = { git = \"$(url json)\" }"
commit uses-json "needs json"
mkdir -p local/util/src
echo 'export fun util() : int { return 1 }' > local/util/src/lib.vesk
project app "json = { git = \"$(url json)\" }" "other = { git = \"$(url uses-json)\" }" \
  'util = { path = "../local/util" }' '# a comment that stays'
at app run vevez install

at app run vevez rm
at app run vevez remove --help
at app run vevez rm nothing-here
at app run vevez rm util
# json is still needed by other, so it is checked out again, quietly.
at app run vevez rm json
show app/vesk.toml app/vesk.lock
ls app/deps
# Every name is checked before anything is removed.
at app run vevez rm other ../app
at app run vevez rm other -h
show app/vesk.toml
ls app/deps
mkdir elsewhere
at elsewhere run vevez rm x
