#pragma once
// Every template definition of the docking model, for a key type other than the program's text keys
// (whose instantiation the library compiles once, model.cpp).
#include "dock/detail/actions_impl.hpp"
#include "dock/detail/locations_impl.hpp"
#include "dock/detail/node_impl.hpp"
#include "dock/detail/validate_impl.hpp"
#include "dock/model.hpp"
