# Without HOME the package cache lies in the project.
package json
project app "json = { git = \"$(url json)\" }"
(unset HOME; at app run vevez install)
ls app/.vesk/cache | sed 's/-[0-9a-f]*\.git$/-<hash>.git/'
HOME= at app run vevez install
ls "$WORK/home/.vesk" 2> /dev/null || echo "nothing under HOME"
