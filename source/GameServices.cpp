/*
 * Gives the empty service class its out-of-line virtual destructor.
 */
#include "GameServices.h"

GameServices::~GameServices() = default;
