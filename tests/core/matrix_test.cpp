// Response matrix: creation, checked reads and the algebra's refusals.
#include <gtest/gtest.h>

#include "core_test_util.h"
#include "solid/matrix.h"

using korvel::test::reports_take;

namespace {

// Fills row by row, so the list has to hold at least rows * cols values; a shorter one would be
// read past its end. The caller frees the result.
matrix* filled(int rows, int cols, std::initializer_list<double> values) {
    matrix* m = matrix_new(rows, cols);
    auto it = values.begin();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m->row[i][j] = *it++;
    return m;
}

TEST(Matrix, NewMatrixHoldsZeros) {
    reports_take();
    matrix* m = matrix_new(2, 1);
    // An ASSERT, because the lines below dereference the matrix.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(m->cols, 1);
    EXPECT_EQ(matrix_get(m, 0, 0), 0.0);
    EXPECT_EQ(matrix_get(m, 1, 0), 0.0);
    EXPECT_TRUE(reports_take().empty());
    matrix_free(m);
}

TEST(Matrix, SizeBelowOneGivesNoMatrix) {
    reports_take();
    // The last pair has both sizes wrong and must still post a single text.
    const int sizes[][2] = {{0, 1}, {2, -1}, {-3, -3}};
    for (auto& s : sizes) {
        EXPECT_EQ(matrix_new(s[0], s[1]), nullptr);
        EXPECT_EQ(reports_take(), std::vector<std::string>{"lines/rows <= 0 ?!!"});
    }
}

TEST(Matrix, EntryOutsideReadsZeroWithMessage) {
    matrix* one = filled(1, 1, {5});
    matrix* two = filled(2, 1, {3, 4});
    reports_take();
    // Covers an index one past the end and a negative one, for row and column alike. A null matrix
    // is answered the same way, with 0 and the text, instead of being dereferenced.
    struct {
        const matrix* m;
        int i, j;
    } cases[] = {{one, 1, 0}, {two, 0, 1}, {two, -1, 0}, {two, 0, -1}, {nullptr, 0, 0}};
    for (auto& c : cases) {
        EXPECT_EQ(matrix_get(c.m, c.i, c.j), 0.0);
        EXPECT_EQ(reports_take(), std::vector<std::string>{"nonexistent entry!"});
    }
    EXPECT_EQ(matrix_get(two, 1, 0), 4.0);
    EXPECT_EQ(matrix_free(nullptr), 0);
    matrix_free(one);
    matrix_free(two);
}

TEST(Matrix, ProductAndItsRefusals) {
    matrix* A = filled(2, 3, {1, 2, 3, 4, 5, 6});
    matrix* B = filled(3, 2, {7, 8, 9, 10, 11, 12});
    // Filled with -1 so that a product which added to the old contents would show: the first entry
    // has to be 1 * 7 + 2 * 9 + 3 * 11 = 58, not 57.
    matrix* R = filled(2, 2, {-1, -1, -1, -1});
    matrix* wrong = matrix_new(3, 3);
    matrix* square = filled(2, 2, {1, 2, 3, 4});
    reports_take();
    EXPECT_EQ(matrix_mult(A, B, R), 0);
    EXPECT_EQ(R->row[0][0], 58);
    EXPECT_EQ(R->row[0][1], 64);
    EXPECT_EQ(R->row[1][0], 139);
    EXPECT_EQ(R->row[1][1], 154);
    EXPECT_EQ(matrix_mult(A, B, wrong), matrix_refused);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"dimension of matrices do not fit!"});
    // A refusal leaves the target as it was, here still the zeros of a new matrix.
    EXPECT_EQ(wrong->row[0][0], 0);
    // Written while formed, an operand as target would read its own partial sums.
    EXPECT_EQ(matrix_mult(square, square, square), matrix_refused);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"in-/out-matrix identical!"});
    EXPECT_EQ(square->row[0][1], 2);
    for (matrix* m : {A, B, R, wrong, square}) matrix_free(m);
}

TEST(Matrix, TransposeInPlaceAndCopy) {
    matrix* S = filled(2, 2, {1, 2, 3, 4});
    matrix* A = filled(2, 3, {1, 2, 3, 4, 5, 6});
    matrix* T = matrix_new(3, 2);
    reports_take();
    // Unlike the product, a transpose may have its operand as target, provided the matrix is
    // square.
    EXPECT_EQ(matrix_transpose(S, S), 0);
    EXPECT_EQ(S->row[0][1], 3);
    EXPECT_EQ(S->row[1][0], 2);
    EXPECT_EQ(matrix_transpose(A, T), 0);
    EXPECT_EQ(T->row[2][0], 3);
    EXPECT_EQ(T->row[0][1], 4);
    // Refused for its shape, not for being in place: the transpose of a 2x3 matrix needs a 3x2
    // target.
    EXPECT_EQ(matrix_transpose(A, A), matrix_refused);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"dimension of matrices do not fit!"});
    for (matrix* m : {S, A, T}) matrix_free(m);
}

TEST(Matrix, ScaleAndSum) {
    matrix* A = filled(2, 1, {1, -2});
    matrix* B = filled(2, 1, {10, 20});
    matrix* R = matrix_new(2, 1);
    // Holds as many entries as the operands but in a 1x2 shape, so comparing only the number of
    // entries would not be enough to refuse it.
    matrix* wrong = matrix_new(1, 2);
    reports_take();
    EXPECT_EQ(matrix_scale(3, A, R), 0);
    EXPECT_EQ(R->row[1][0], -6);
    EXPECT_EQ(matrix_add(A, B, R), 0);
    EXPECT_EQ(R->row[0][0], 11);
    EXPECT_EQ(R->row[1][0], 18);
    EXPECT_EQ(matrix_scale(3, A, wrong), matrix_refused);
    EXPECT_EQ(matrix_add(A, B, wrong), matrix_refused);
    // One text for each of the two refusals; the calls that succeeded post nothing.
    EXPECT_EQ(reports_take().size(), 2u);
    for (matrix* m : {A, B, R, wrong}) matrix_free(m);
}

TEST(Matrix, CrossTakesSecondOperandFirst) {
    matrix* A = filled(3, 1, {1, 0, 0});
    matrix* B = filled(3, 1, {0, 1, 0});
    matrix* R = matrix_new(3, 1);
    matrix* small = matrix_new(2, 1);
    reports_take();
    EXPECT_EQ(matrix_cross(A, B, R), 0);
    EXPECT_EQ(R->row[0][0], 0);
    EXPECT_EQ(R->row[1][0], 0);
    // The usual A x B of the x and y axes would be +1 along z. The -1 shows that the function
    // forms B x A, so swapping its operands flips the sign of every result.
    EXPECT_EQ(R->row[2][0], -1);
    // The identity test comes before the size test.
    EXPECT_EQ(matrix_cross(small, small, small), matrix_refused);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"in-/out-matrix identical!"});
    EXPECT_EQ(matrix_cross(A, small, R), matrix_refused);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"dimension of matrices do not fit!"});
    for (matrix* m : {A, B, R, small}) matrix_free(m);
}

}  // namespace
