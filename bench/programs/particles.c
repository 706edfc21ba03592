/* Structs with methods: a random generator that updates itself and small
 * vectors combined through functions, driving particles kept in an array. */
#include <stdio.h>

/* Moves 64 independent particles through a million steps of damped random kicks, counting how
   often one is turned back. All draws come from one generator, so the order of the loops and calls
   decides the printed figures. Vectors are passed and returned by value; only the generator is
   changed through a pointer. */
typedef struct {
    long long state;
} Rng;

static int rng_next(Rng *self) {
    self->state = (self->state * 1103515245 + 12345) % 2147483648LL;
    return (int)(self->state / 65536);
}

/* The remainder is 0 to 999, giving -0.5 to 0.499. */
static double rng_unit(Rng *self) { return (rng_next(self) % 1000) * 0.001 - 0.5; }

typedef struct {
    double x, y;
} Vec;

static Vec vec_add(Vec self, Vec o) { return (Vec){self.x + o.x, self.y + o.y}; }
static Vec vec_scale(Vec self, double k) { return (Vec){self.x * k, self.y * k}; }
static double vec_dot(Vec self, Vec o) { return self.x * o.x + self.y * o.y; }

typedef struct {
    Vec pos, vel;
} Particle;

int main(void) {
    Rng rng = {42};
    Particle ps[64];
    for (int i = 0; i < 64; i++) {
        /* Two statements keep the calls in the vesk order. */
        double x = rng_unit(&rng);
        double y = rng_unit(&rng);
        ps[i] = (Particle){{x, y}, {0.0, 0.0}};
    }
    long long bounces = 0;
    for (int step = 0; step < 1000000; step++) {
        for (int i = 0; i < 64; i++) {
            Particle p = ps[i];
            double kx = rng_unit(&rng);
            double ky = rng_unit(&rng);
            Vec kick = {kx, ky};
            Vec vel = vec_add(vec_scale(p.vel, 0.9), vec_scale(kick, 0.1));
            Vec pos = vec_add(p.pos, vel);
            /* Comparing the squared length with 4 tests for distance 2 without a root. A particle
               at (2.2, 0) has 4.84, so it is put at (1.1, 0) with its velocity reversed. */
            if (vec_dot(pos, pos) > 4.0) {
                pos = vec_scale(pos, 0.5);
                vel = vec_scale(vel, -1.0);
                bounces = bounces + 1;
            }
            ps[i] = (Particle){pos, vel};
        }
    }
    double energy = 0.0;
    for (int i = 0; i < 64; i++) {
        energy = energy + vec_dot(ps[i].vel, ps[i].vel);
    }
    printf("%lld\n", bounces);
    printf("%lld\n", (long long)(energy * 1000000.0));
    return 0;
}
