/* An array-of-structs simulation: bodies with position, velocity and mass,
 * pulled by each other, their step and energy functions taking the struct by
 * pointer, the array advanced in place. */
#include <math.h>
#include <stdio.h>

/* Fills 32 bodies from a fixed seed, advances them 60000 steps of 0.001 and prints the total
   energy before and after. Each step changes velocities through pairwise pulls, then moves
   positions. The energy function uses the same softened distance as the pull, so the two figures
   describe the same system. */
typedef struct {
    double x, y, z, vx, vy, vz, mass;
} Body;

static double kinetic(const Body *self) {
    return 0.5 * self->mass * (self->vx * self->vx + self->vy * self->vy + self->vz * self->vz);
}

static void drift(Body *self, double dt) {
    self->x = self->x + dt * self->vx;
    self->y = self->y + dt * self->vy;
    self->z = self->z + dt * self->vz;
}

static void advance(Body *bodies, int n, double dt) {
    for (int i = 0; i < n; i++) {
        /* Starting at i + 1 visits each pair once, and both bodies are updated here with opposite
           pulls, so total momentum is kept up to rounding. */
        for (int j = i + 1; j < n; j++) {
            double dx = bodies[i].x - bodies[j].x;
            double dy = bodies[i].y - bodies[j].y;
            double dz = bodies[i].z - bodies[j].z;
            /* The added 0.01 keeps the divisor above zero even when two bodies coincide. */
            double d2 = dx * dx + dy * dy + dz * dz + 0.01;
            double mag = dt / (d2 * sqrt(d2));
            double mi = bodies[i].mass * mag;
            double mj = bodies[j].mass * mag;
            bodies[i].vx = bodies[i].vx - dx * mj;
            bodies[i].vy = bodies[i].vy - dy * mj;
            bodies[i].vz = bodies[i].vz - dz * mj;
            bodies[j].vx = bodies[j].vx + dx * mi;
            bodies[j].vy = bodies[j].vy + dy * mi;
            bodies[j].vz = bodies[j].vz + dz * mi;
        }
    }
    /* Positions move only after all pairs are done; drifting inside the loop would let later pairs
       see a mix of old and new positions. */
    for (int i = 0; i < n; i++) drift(&bodies[i], dt);
}

static double energy(const Body *bodies, int n) {
    double e = 0.0;
    for (int i = 0; i < n; i++) {
        e = e + kinetic(&bodies[i]);
        for (int j = i + 1; j < n; j++) {
            double dx = bodies[i].x - bodies[j].x;
            double dy = bodies[i].y - bodies[j].y;
            double dz = bodies[i].z - bodies[j].z;
            e = e - bodies[i].mass * bodies[j].mass / sqrt(dx * dx + dy * dy + dz * dz + 0.01);
        }
    }
    return e;
}

int main(void) {
    Body bodies[32];
    long long state = 11;
    for (int i = 0; i < 32; i++) {
        state = (state * 1103515245 + 12345) % 2147483648LL;
        /* Each draw lies between 0 and 0.999, so masses run from 1 to 1.999 and velocity
           components from -0.5 to 0.499. */
        double a = (state % 1000) * 0.001;
        state = (state * 1103515245 + 12345) % 2147483648LL;
        double b = (state % 1000) * 0.001;
        state = (state * 1103515245 + 12345) % 2147483648LL;
        double c = (state % 1000) * 0.001;
        bodies[i] = (Body){a * 10.0, b * 10.0, c * 10.0, b - 0.5, c - 0.5, a - 0.5, 1.0 + a};
    }
    double before = energy(bodies, 32);
    for (int step = 0; step < 60000; step++) advance(bodies, 32, 0.001);
    double after = energy(bodies, 32);
    printf("%lld\n", (long long)(before * 1000000.0));
    printf("%lld\n", (long long)(after * 1000000.0));
    return 0;
}
