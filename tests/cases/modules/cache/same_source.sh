# Two projects whose C sources have the same bytes but include headers of their
# own: the second build must not link the object built for the first.
export XDG_CACHE_HOME="$PWD/xdg"
mkdir first second
cp -R header/. first/
cp -R header/. second/
sed 's/2/3/' header/native/inner.h > second/native/inner.h
(cd first && "$VEVEZ" compile main.vesk -o prog) || exit 1
(cd second && "$VEVEZ" compile main.vesk -o prog) || exit 1
first/prog
second/prog
