#pragma once
// A rows x columns matrix of TComplex in one contiguous row-major block, every element (0, 0)
// at creation. m[i][j] is row i, column j. The calibration solver builds a handful of these per
// frequency (3 x 3 least-squares systems); the owning value type frees them on every path.
#include <array>
#include <cstddef>
#include <vector>

#include "base/Complex.h"

class TComplexMatrix {
 public:
  TComplexMatrix() = default;
  TComplexMatrix(size_t rows, size_t columns) : rows_(rows), columns_(columns), data_(rows * columns) {}

  size_t Rows() const { return rows_; }
  size_t Columns() const { return columns_; }
  bool Empty() const { return data_.empty(); }

  TComplex* operator[](size_t row) { return data_.data() + row * columns_; }
  const TComplex* operator[](size_t row) const { return data_.data() + row * columns_; }

  // Gives the matrix the shape rows x columns with every element (0, 0).
  void Reset(size_t rows, size_t columns) {
    rows_ = rows;
    columns_ = columns;
    data_.assign(rows * columns, TComplex{});
  }
  // Releases the storage; the matrix becomes 0 x 0.
  void Release() {
    rows_ = columns_ = 0;
    std::vector<TComplex>().swap(data_);
  }

 private:
  size_t rows_ = 0;
  size_t columns_ = 0;
  std::vector<TComplex> data_;
};

// ---------------------------------------------------------------------------------------------
// 2 x 2 complex matrices, row-major: [0] = (1,1), [1] = (1,2), [2] = (2,1), [3] = (2,2).
// An S-parameter matrix is [S11, S12, S21, S22].

using TMatrix2x2 = std::array<TComplex, 4>;

TMatrix2x2 MultiplyMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b);
TMatrix2x2 SubtractMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b);
// A near-singular matrix (determinant within 1e-12 of zero) is divided by (1e-9, 0) instead, so
// the result stays finite.
TMatrix2x2 InvertMatrix2x2(const TMatrix2x2& a);
// S-parameters to transfer parameters and back; a near-zero S21 (or T11) is replaced by (1e-9, 0).
TMatrix2x2 SParamsToTParams(const TMatrix2x2& s);
TMatrix2x2 TParamsToSParams(const TMatrix2x2& t);

// ---------------------------------------------------------------------------------------------
// n x n complex matrices. The sizes passed must fit the matrices handed in (EAbort otherwise);
// result matrices are given the needed shape.

TComplexMatrix AllocComplexMatrix(int rows, int columns);
void FreeComplexMatrix(TComplexMatrix& m);
// dst ((n-1) x (n-1)) = the n x n matrix src without row skipRow and column skipColumn.
bool CopyComplexMinor(const TComplexMatrix& src, TComplexMatrix& dst, int skipRow, int skipColumn, int n);
// Determinant of the n x n matrix m by expansion along the first row (n >= 1; n = 0 gives 1).
TComplex ComplexMatrixDeterminant(const TComplexMatrix& m, int n);
// out = inverse of the n x n matrix m by cofactors; a zero determinant gives NaN elements.
void InvertComplexMatrix(const TComplexMatrix& m, int n, TComplexMatrix& out);
// out (columns x rows) = the conjugate transpose of in (rows x columns).
void TransposeComplexMatrix(const TComplexMatrix& in, int rows, int columns, TComplexMatrix& out);
// c (m x p) = a (m x n) * b (n x p).
void MultiplyComplexMatrices(const TComplexMatrix& a, int m, int n, const TComplexMatrix& b, int p,
                             TComplexMatrix& c);
