copy: fake_seed.vesk
sh: "$VEVEZ" compile fake_seed.vesk -o seeded && VESK_FAKE_SEED=7 ./seeded > a && VESK_FAKE_SEED=7 ./seeded > b && VESK_FAKE_SEED=8 ./seeded > c && cmp a b && ! cmp -s a c && echo repeatable
