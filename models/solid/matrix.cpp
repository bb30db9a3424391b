// Response matrix: allocation, checked entry reads and the small matrix algebra.
#include "solid/matrix.h"

#include <cstdlib>

#include "core/report.h"

// Builds, reads and combines heap matrices whose rows are separate arrays, so release frees each
// row before the row table and the record. The algebra writes into a target the caller has already
// made, checking sizes before the first write and returning matrix_refused on a mismatch. Those
// functions dereference their matrices unchecked; matrix_get and matrix_free also take null.
static void release(matrix* m) {
    if (m->row) {
        for (int i = 0; i < m->rows; ++i) std::free(m->row[i]);
        std::free(m->row);
    }
    std::free(m);
}

matrix* matrix_new(int rows, int cols) {
    auto* m = static_cast<matrix*>(std::calloc(1, sizeof(matrix)));
    if (!m) {
        korvel::report::post("Something wrong with creation of matrix");
        return nullptr;
    }
    if (rows <= 0 || cols <= 0) {
        korvel::report::post("lines/rows <= 0 ?!!");
        std::free(m);
        return nullptr;
    }
    // The zeroed table lets release run after a partial failure: rows that were never obtained are
    // null, which free ignores.
    m->row = static_cast<double**>(std::calloc(static_cast<size_t>(rows), sizeof(double*)));
    if (!m->row) {
        korvel::report::post("Error while allocating memory for matrix.");
        std::free(m);
        return nullptr;
    }
    // Set before the rows are allocated, because release reads the count to find them.
    m->rows = rows;
    m->cols = cols;
    bool failed = false;
    for (int i = 0; i < rows; ++i) {
        m->row[i] = static_cast<double*>(std::calloc(static_cast<size_t>(cols), sizeof(double)));
        if (!m->row[i]) {
            korvel::report::post("Error while allocating memory for matrix.");
            failed = true;
        }
    }
    if (failed) {
        release(m);
        return nullptr;
    }
    return m;
}

int matrix_free(matrix* m) {
    if (m) release(m);
    return 0;
}

// The null test comes first, so the bounds are read only from a real matrix.
double matrix_get(const matrix* m, int i, int j) {
    if (!m || j >= m->cols || i >= m->rows || i < 0 || j < 0) {
        korvel::report::post("nonexistent entry!");
        return 0;
    }
    return m->row[i][j];
}

static bool same_size(const matrix* A, const matrix* B) { return A->rows == B->rows && A->cols == B->cols; }

static int refuse_size() {
    korvel::report::post("dimension of matrices do not fit!");
    return matrix_refused;
}

// B may be A itself, since each entry depends only on the entry at the same place; the same holds
// for R in matrix_add.
int matrix_scale(double x, const matrix* A, matrix* B) {
    if (!same_size(A, B)) return refuse_size();
    for (int i = 0; i < A->rows; ++i)
        for (int j = 0; j < A->cols; ++j) B->row[i][j] = A->row[i][j] * x;
    return 0;
}

int matrix_add(const matrix* A, const matrix* B, matrix* R) {
    if (!same_size(A, B) || !same_size(A, R)) return refuse_size();
    for (int i = 0; i < A->rows; ++i)
        for (int j = 0; j < A->cols; ++j) R->row[i][j] = A->row[i][j] + B->row[i][j];
    return 0;
}

int matrix_mult(const matrix* A, const matrix* B, matrix* R) {
    // The product is accumulated in place, so an operand as target would read its own partial sums.
    if (R == A || R == B) {
        korvel::report::post("in-/out-matrix identical!");
        return matrix_refused;
    }
    if (B->cols != R->cols || A->rows != R->rows || A->cols != B->rows) return refuse_size();
    for (int i = 0; i < A->rows; ++i)
        for (int j = 0; j < B->cols; ++j) {
            R->row[i][j] = 0;
            for (int k = 0; k < A->cols; ++k) R->row[i][j] = R->row[i][j] + A->row[i][k] * B->row[k][j];
        }
    return 0;
}

int matrix_transpose(matrix* A, matrix* B) {
    if (A->rows != B->cols || A->cols != B->rows) return refuse_size();
    // Having passed the size check, a matrix given as both operands is square. Starting at j = i +
    // 1 swaps each pair once; visiting the whole table would swap every pair back.
    if (A == B) {
        for (int i = 0; i < A->rows; ++i)
            for (int j = i + 1; j < A->cols; ++j) {
                double t = A->row[i][j];
                A->row[i][j] = A->row[j][i];
                A->row[j][i] = t;
            }
        return 0;
    }
    for (int i = 0; i < A->rows; ++i)
        for (int j = 0; j < A->cols; ++j) B->row[j][i] = A->row[i][j];
    return 0;
}

int matrix_cross(const matrix* A, const matrix* B, matrix* R) {
    if (R == A || R == B) {
        korvel::report::post("in-/out-matrix identical!");
        return matrix_refused;
    }
    if (A->rows != 3 || A->cols != 1 || B->rows != 3 || B->cols != 1 || R->rows != 3 || R->cols != 1)
        return refuse_size();
    // With A = (1, 0, 0) and B = (0, 1, 0), the last entry is 0 * 0 - 1 * 1 = -1, so R = (0, 0,
    // -1).
    const double a0 = A->row[0][0], a1 = A->row[1][0], a2 = A->row[2][0];
    const double b0 = B->row[0][0], b1 = B->row[1][0], b2 = B->row[2][0];
    R->row[0][0] = a2 * b1 - a1 * b2;
    R->row[1][0] = a0 * b2 - a2 * b0;
    R->row[2][0] = a1 * b0 - a0 * b1;
    return 0;
}

// A missing matrix adds 0 to both sums and posts twice, so linpactor_update_coeffs then derives C
// from the other object alone.
void response_sums(const matrix* A, const matrix* B, double* dx, double* dv) {
    const double a00 = matrix_get(A, 0, 0);
    const double b00 = matrix_get(B, 0, 0);
    const double a10 = matrix_get(A, 1, 0);
    const double b10 = matrix_get(B, 1, 0);
    *dx = a00 + b00;
    *dv = a10 + b10;
}
