// Response matrix: a small dense table of doubles, and the algebra that comes with it.
#pragma once

// A heap record; row i is its own array of cols doubles. Resonators keep 2-by-1 matrices
// whose entry (0,0) is the displacement and (1,0) the velocity a unit force adds in one sample.
struct matrix {
    int rows;
    int cols;
    double** row;
};

// Control thread; allocates (zero-filled). No matrix for a size below 1 or when memory runs out.
matrix* matrix_new(int rows, int cols);
// Control thread. Releases the rows, the row table and the record; a missing matrix is ignored.
int matrix_free(matrix* m);
// Any thread; entry (i, j), or 0 with "nonexistent entry!" outside the matrix or for no matrix.
double matrix_get(const matrix* m, int i, int j);

// The algebra returns 0 when done and 666 when refused; a refusal leaves the target unchanged.
int matrix_scale(double x, const matrix* A, matrix* B);
int matrix_add(const matrix* A, const matrix* B, matrix* R);
// R := A·B; R must be a matrix of its own, since it is written while the product is formed.
int matrix_mult(const matrix* A, const matrix* B, matrix* R);
// B := transpose of A; A and B may be the same square matrix.
int matrix_transpose(matrix* A, matrix* B);
// R := cross product of B with A for 3-by-1 matrices; R must be a matrix of its own.
int matrix_cross(const matrix* A, const matrix* B, matrix* R);

inline constexpr int matrix_refused = 666;

// The summed displacement and velocity responses of two objects at one contact: A(0,0) + B(0,0)
// and A(1,0) + B(1,0), read in the order A(0,0), B(0,0), A(1,0), B(1,0) like matrix_get.
void response_sums(const matrix* A, const matrix* B, double* dx, double* dv);
