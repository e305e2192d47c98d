/*
 * Complex linear algebra for the calibration: closed-form 2 x 2 products, inverses and
 * S/T-parameter conversions on TMatrix2x2, and general routines on TComplexMatrix that work on the
 * top-left block of the size passed. The n x n routines check their inputs with RequireShape,
 * compute into a local matrix, and only then shape and fill the output through EnsureShape, so an
 * output may be one of the inputs. The determinant recurses through CopyComplexMinor and the
 * inverse builds every cofactor from it, so the work grows factorially with n.
 */
#include "base/ComplexMatrix.h"

#include <string>

#include "base/EAbort.h"
#include "base/Numbers.h"

// ---------------------------------------------------------------------------------------------
// 2 x 2 matrices

TMatrix2x2 MultiplyMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
  // Row-major product: element (1,2) is a11*b12 + a12*b22, that is a[0]*b[1] + a[1]*b[3].
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}

TMatrix2x2 SubtractMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

namespace {
constexpr TComplex kNearZeroDivisor{1e-9, 0.0};

// Any divisor that IsComplexZero accepts is replaced by (1e-9, 0), so a singular input gives large
// finite values rather than NaN.
TComplex SafeDivisor(const TComplex& d) { return IsComplexZero(d) ? kNearZeroDivisor : d; }
}  // namespace

TMatrix2x2 InvertMatrix2x2(const TMatrix2x2& a) {
  // Adjugate times the reciprocal of the determinant; for the identity the determinant is 1 and
  // the result is the identity again.
  const TComplex k = 1.0 / SafeDivisor(a[0] * a[3] - a[1] * a[2]);
  return {a[3] * k, -a[1] * k, -a[2] * k, a[0] * k};
}

TMatrix2x2 SParamsToTParams(const TMatrix2x2& s) {
  const TComplex d = SafeDivisor(s[2]);
  // T = [1/S21, -S22/S21, S11/S21, S12 - S11*S22/S21]; TParamsToSParams undoes this, since its T11
  // is 1/S21.
  return {1.0 / d, -s[3] / d, s[0] / d, s[1] - s[0] * s[3] / d};
}

TMatrix2x2 TParamsToSParams(const TMatrix2x2& t) {
  const TComplex d = SafeDivisor(t[0]);
  // Inverse of SParamsToTParams: S11 = T21/T11, S12 = T22 - T21*T12/T11, S21 = 1/T11, S22 =
  // -T12/T11.
  return {t[2] / d, t[3] - t[2] * t[1] / d, 1.0 / d, -t[1] / d};
}

// ---------------------------------------------------------------------------------------------
// n x n matrices

namespace {

void RequireShape(const TComplexMatrix& m, int rows, int columns, const char* what) {
  // A matrix larger than the size given passes; only its top-left rows x columns block is used.
  if (rows < 0 || columns < 0 || m.Rows() < static_cast<size_t>(rows) || m.Columns() < static_cast<size_t>(columns)) {
    throw EAbort(std::string(what) + ": the matrix is smaller than the size given");
  }
}

// Gives a result matrix at least the shape rows x columns.
void EnsureShape(TComplexMatrix& m, int rows, int columns) {
  if (m.Rows() < static_cast<size_t>(rows) || m.Columns() < static_cast<size_t>(columns)) {
    // Reset zeroes every element, so a reshaped output loses its old contents; an output already
    // large enough keeps its shape and the elements outside the block written.
    m.Reset(static_cast<size_t>(rows), static_cast<size_t>(columns));
  }
}

}  // namespace

TComplexMatrix AllocComplexMatrix(int rows, int columns) {
  if (rows < 0 || columns < 0) throw EAbort("AllocComplexMatrix: negative size");
  return TComplexMatrix(static_cast<size_t>(rows), static_cast<size_t>(columns));
}

void FreeComplexMatrix(TComplexMatrix& m) { m.Release(); }

bool CopyComplexMinor(const TComplexMatrix& src, TComplexMatrix& dst, int skipRow, int skipColumn, int n) {
  RequireShape(src, n, n, "CopyComplexMinor");
  // n = 0 is refused here, since removing a row needs at least one row.
  if (n < 1 || skipRow < 0 || skipRow >= n || skipColumn < 0 || skipColumn >= n) {
    throw EAbort("CopyComplexMinor: row or column outside the matrix");
  }
  EnsureShape(dst, n - 1, n - 1);
  int di = 0;
  for (int i = 0; i < n; ++i) {
    if (i == skipRow) continue;
    int dj = 0;
    for (int j = 0; j < n; ++j) {
      if (j == skipColumn) continue;
      // dj advances only over kept columns, so row i lands packed into row di of dst.
      dst[di][dj++] = src[i][j];
    }
    ++di;
  }
  return true;
}

TComplex ComplexMatrixDeterminant(const TComplexMatrix& m, int n) {
  RequireShape(m, n, n, "ComplexMatrixDeterminant");
  // Returning 1 for n = 0 makes the single cofactor of a 1 x 1 matrix equal 1, so
  // InvertComplexMatrix turns [a] into [1/a].
  if (n == 0) return {1.0, 0.0};
  if (n == 1) return m[0][0];
  // One minor buffer per recursion level, refilled for each column of the first row.
  TComplexMatrix minor(static_cast<size_t>(n - 1), static_cast<size_t>(n - 1));
  TComplex det{};
  for (int i = 0; i < n; ++i) {
    CopyComplexMinor(m, minor, 0, i, n);
    const TComplex term = m[0][i] * ComplexMatrixDeterminant(minor, n - 1);
    // Signs alternate along the first row; for 2 x 2 this gives m00*m11 - m01*m10.
    if (i % 2 == 1) {
      det -= term;
    } else {
      det += term;
    }
  }
  return det;
}

void InvertComplexMatrix(const TComplexMatrix& m, int n, TComplexMatrix& out) {
  RequireShape(m, n, n, "InvertComplexMatrix");
  const TComplex det = ComplexMatrixDeterminant(m, n);
  // Computed into a fresh matrix so that out may be m itself.
  TComplexMatrix result(static_cast<size_t>(n), static_cast<size_t>(n));
  // For n = 0 the minor is 0 x 0 and the loops below do not run.
  TComplexMatrix minor(n > 0 ? static_cast<size_t>(n - 1) : 0, n > 0 ? static_cast<size_t>(n - 1) : 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      CopyComplexMinor(m, minor, i, j, n);
      TComplex cofactor = ComplexMatrixDeterminant(minor, n - 1);
      if ((i + j) % 2 == 1) cofactor = -cofactor;
      // Storing at [j][i] transposes the cofactors into the adjugate; a zero det yields NaN
      // through TComplex division.
      result[j][i] = cofactor / det;
    }
  }
  EnsureShape(out, n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out[i][j] = result[i][j];
  }
}

void TransposeComplexMatrix(const TComplexMatrix& in, int rows, int columns, TComplexMatrix& out) {
  RequireShape(in, rows, columns, "TransposeComplexMatrix");
  TComplexMatrix result(static_cast<size_t>(columns), static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    // Each element is conjugated as well as moved, giving the conjugate transpose.
    for (int j = 0; j < columns; ++j) result[j][i] = Conj(in[i][j]);
  }
  EnsureShape(out, columns, rows);
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < rows; ++i) out[j][i] = result[j][i];
  }
}

void MultiplyComplexMatrices(const TComplexMatrix& a, int m, int n, const TComplexMatrix& b, int p,
                             TComplexMatrix& c) {
  RequireShape(a, m, n, "MultiplyComplexMatrices");
  RequireShape(b, n, p, "MultiplyComplexMatrices");
  // The product goes to a local matrix first because c may be a or b.
  TComplexMatrix result(static_cast<size_t>(m), static_cast<size_t>(p));
  for (int i = 0; i < m; ++i) {
    for (int k = 0; k < p; ++k) {
      TComplex sum{};
      for (int j = 0; j < n; ++j) sum += a[i][j] * b[j][k];
      result[i][k] = sum;
    }
  }
  EnsureShape(c, m, p);
  for (int i = 0; i < m; ++i) {
    for (int k = 0; k < p; ++k) c[i][k] = result[i][k];
  }
}
