/* A backtracking sudoku solver over int arrays: the cells and the masks of
 * the digits used in each row, column and box, updated in place by the
 * recursive search, which counts the solutions of a sparse puzzle. */
#include <stdio.h>

static int box_of(int cell) { return (cell / 27) * 3 + (cell % 9) / 3; }

static int solve(int *cells, int *rows, int *cols, int *boxes, int at, int limit) {
    int cell = at;
    while (cell < 81 && cells[cell] != 0) {
        cell++;
    }
    if (cell == 81) {
        return 1;
    }
    int r = cell / 9;
    int c = cell % 9;
    int b = box_of(cell);
    int used = rows[r] | cols[c] | boxes[b];
    int found = 0;
    for (int d = 1; d <= 9; d++) {
        int bit = 1 << d;
        if ((used & bit) == 0) {
            cells[cell] = d;
            rows[r] = rows[r] | bit;
            cols[c] = cols[c] | bit;
            boxes[b] = boxes[b] | bit;
            found = found + solve(cells, rows, cols, boxes, cell + 1, limit - found);
            rows[r] = rows[r] & ~bit;
            cols[c] = cols[c] & ~bit;
            boxes[b] = boxes[b] & ~bit;
            cells[cell] = 0;
            if (found >= limit) {
                return found;
            }
        }
    }
    return found;
}

int main(void) {
    static const int puzzle[81] = {
        0, 0, 0, 0, 0, 0, 0, 1, 0,
        4, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 2, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 5, 0, 4, 0, 7,
        0, 0, 8, 0, 0, 0, 3, 0, 0,
        0, 0, 1, 0, 9, 0, 0, 0, 0,
        3, 0, 0, 4, 0, 0, 2, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0
    };
    int cells[81], rows[9] = {0}, cols[9] = {0}, boxes[9] = {0};
    for (int i = 0; i < 81; i++) {
        int d = puzzle[i];
        cells[i] = d;
        if (d != 0) {
            rows[i / 9] = rows[i / 9] | (1 << d);
            cols[i % 9] = cols[i % 9] | (1 << d);
            boxes[box_of(i)] = boxes[box_of(i)] | (1 << d);
        }
    }
    printf("%d\n", solve(cells, rows, cols, boxes, 0, 200000));
    return 0;
}
