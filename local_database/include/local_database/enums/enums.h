#pragma once

// Every enumeration of the local store.
#include "local_database/enums/ad_status.h"
#include "local_database/enums/agent_access.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/contact_type.h"
#include "local_database/enums/folvan_filter_type.h"
#include "local_database/enums/folvan_list_type.h"
#include "local_database/enums/match_tag_type.h"
#include "local_database/enums/message_type.h"
#include "local_database/enums/scroll_entity_type.h"
#include "local_database/enums/user_type.h"
