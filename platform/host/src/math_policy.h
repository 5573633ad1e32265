// Boost.Math's error handling for worksheet functions: a result it cannot give is NaN (and so #NUM!)
// instead of an exception; discrete quantiles are not rounded.
#pragma once

#include <boost/math/policies/policy.hpp>

namespace vexa::host {

using MathPolicy =
    boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::promote_double<false>>;

}  // namespace vexa::host
