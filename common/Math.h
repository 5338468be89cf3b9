/*
 * Fixed-size float vectors with named component accessors. float_property holds a pointer to one
 * element and reads or writes through it; it never owns the element. basic_float_vector is an
 * Armadillo fixed column vector that starts zero-filled, takes a brace list or any Armadillo
 * expression, and exposes its storage through data(). float2, float3 and float4 add the properties
 * and bind them to memptr() in every constructor, so each vector's x/y/z/w always address that
 * vector's own elements. Assignments copy elements only and leave every binding where it was.
 */
#pragma once
// Small float vectors for host code: Armadillo fixed column vectors with x/y/z/w accessors,
// so host code reads like the kernel code, where float2/3/4 are OpenCL vector types.
#include <armadillo>
#include <initializer_list>

namespace tessaran::math {

// A named component bound to one element of its own vector. Copies of a vector bind their
// accessors to the copy's own storage (never to the vector they were copied from).
class float_property {
 public:
  // The pointer must address an element of the vector that owns this property, and it stays valid
  // only while that vector lives.
  explicit float_property(float* element) : element_(element) {}
  // A copied property would still point into the source vector, so every vector constructor builds
  // fresh properties from its own memptr() instead.
  float_property(const float_property&) = delete;

  void set(const float& value) { *element_ = value; }
  float get() const { return *element_; }
  float& ref() { return *element_; }
  const float& ref() const { return *element_; }

  // Lets a component take part in float arithmetic directly: with v.x holding 2, v.x * 3.0f reads
  // the element and gives 6.
  operator float() const { return *element_; }
  float_property& operator=(const float& value) {
    *element_ = value;
    return *this;
  }
  // Copies the value across and keeps this binding: a.x = b.x writes b's first element into a's,
  // and a.x still refers to a.
  float_property& operator=(const float_property& other) {
    *element_ = *other.element_;
    return *this;
  }
  float_property& operator+=(float v) { *element_ += v; return *this; }
  float_property& operator-=(float v) { *element_ -= v; return *this; }
  float_property& operator*=(float v) { *element_ *= v; return *this; }
  float_property& operator/=(float v) { *element_ /= v; return *this; }

 private:
  float* element_;
};

template <unsigned N>
class basic_float_vector : public arma::fvec::fixed<N> {
  using base = arma::fvec::fixed<N>;

 public:
  basic_float_vector() : base(arma::fill::zeros) {}
  // Values beyond N are dropped and missing ones stay 0: float3{1, 2} is (1, 2, 0), and float2{1,
  // 2, 3} is (1, 2).
  basic_float_vector(std::initializer_list<float> values) : base(arma::fill::zeros) {
    unsigned i = 0;
    for (float v : values) {
      if (i < N) (*this)[i++] = v;
    }
  }
  // Lets results such as a + b or 2.0f * v become vectors again, since Armadillo operators return
  // expression types rather than float2/3/4.
  template <typename Expr>
  basic_float_vector(const arma::Base<float, Expr>& expr) : base(expr) {}
  // Copies the elements through the base only, since this level has no accessors to rebind.
  basic_float_vector(const basic_float_vector& other) : base(static_cast<const base&>(other)) {}
  basic_float_vector& operator=(const basic_float_vector& other) {
    base::operator=(static_cast<const base&>(other));
    return *this;
  }
  template <typename Expr>
  basic_float_vector& operator=(const arma::Base<float, Expr>& expr) {
    base::operator=(expr);
    return *this;
  }

  float* data() { return this->memptr(); }
  const float* data() const { return this->memptr(); }
};

class float2 : public basic_float_vector<2> {
 public:
  // The base is built before the members, so memptr() already addresses this vector's zeroed
  // elements when x and y bind to it.
  float2() : x(memptr() + 0), y(memptr() + 1) {}
  float2(std::initializer_list<float> v) : basic_float_vector<2>(v), x(memptr() + 0), y(memptr() + 1) {}
  // Delegates to the brace-list constructor, so the binding code exists once per type.
  float2(float a, float b) : float2({a, b}) {}
  float2(const float2& o) : basic_float_vector<2>(o), x(memptr() + 0), y(memptr() + 1) {}
  template <typename Expr>
  float2(const arma::Base<float, Expr>& e) : basic_float_vector<2>(e), x(memptr() + 0), y(memptr() + 1) {}
  // Element copy only; x and y remain bound to this vector, not to o.
  float2& operator=(const float2& o) {
    basic_float_vector<2>::operator=(o);
    return *this;
  }
  template <typename Expr>
  float2& operator=(const arma::Base<float, Expr>& e) {
    basic_float_vector<2>::operator=(e);
    return *this;
  }
  float_property x, y;
};

class float3 : public basic_float_vector<3> {
 public:
  // Bound the same way as float2: the base is built first, then x, y and z in declaration order.
  float3() : x(memptr() + 0), y(memptr() + 1), z(memptr() + 2) {}
  float3(std::initializer_list<float> v)
      : basic_float_vector<3>(v), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2) {}
  float3(float a, float b, float c) : float3({a, b, c}) {}
  float3(const float3& o) : basic_float_vector<3>(o), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2) {}
  template <typename Expr>
  float3(const arma::Base<float, Expr>& e)
      : basic_float_vector<3>(e), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2) {}
  float3& operator=(const float3& o) {
    basic_float_vector<3>::operator=(o);
    return *this;
  }
  template <typename Expr>
  float3& operator=(const arma::Base<float, Expr>& e) {
    basic_float_vector<3>::operator=(e);
    return *this;
  }
  float_property x, y, z;
};

class float4 : public basic_float_vector<4> {
 public:
  // Bound the same way as float2: the base is built first, then x, y, z and w in declaration
  // order.
  float4() : x(memptr() + 0), y(memptr() + 1), z(memptr() + 2), w(memptr() + 3) {}
  float4(std::initializer_list<float> v)
      : basic_float_vector<4>(v), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2), w(memptr() + 3) {}
  float4(float a, float b, float c, float d) : float4({a, b, c, d}) {}
  float4(const float4& o)
      : basic_float_vector<4>(o), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2), w(memptr() + 3) {}
  template <typename Expr>
  float4(const arma::Base<float, Expr>& e)
      : basic_float_vector<4>(e), x(memptr() + 0), y(memptr() + 1), z(memptr() + 2), w(memptr() + 3) {}
  float4& operator=(const float4& o) {
    basic_float_vector<4>::operator=(o);
    return *this;
  }
  template <typename Expr>
  float4& operator=(const arma::Base<float, Expr>& e) {
    basic_float_vector<4>::operator=(e);
    return *this;
  }
  float_property x, y, z, w;
};

// Host copies of the kernel constants (the literal values of the kernel header, 0.2125 and
// 0.0721 included).
const float3& kZVQ_Y_YUV_factor();
const float3& kZVQ_Y_YCbCr_factor();
const float3& kZVQ_Y_mean_factor();
const float4& kZVQ_HSV_K0();
const float4& kZVQ_HSV_K1();
const float4& kZVQ_Reds();
const float4& kZVQ_Yellows();
const float4& kZVQ_Greens();
const float4& kZVQ_Cyans();
const float4& kZVQ_Blues();
const float4& kZVQ_Magentas();

}  // namespace tessaran::math
