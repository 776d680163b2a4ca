// The pet's own menu: change the pet, add another like it, put it away.
import { BUILT_IN_PETS, fetchUserPets } from './pets.js';
import { invoke, popupMenu } from './shell.js';

export async function buildPetMenu(currentId, currentName, choose) {
  let userPets = [];
  try {
    const listed = await fetchUserPets();
    if (Array.isArray(listed)) userPets = listed;
  } catch {
    // Without the host's list the built-in pets are still there to choose from.
  }
  const entries = [...BUILT_IN_PETS, ...userPets];
  return [
    {
      kind: 'submenu',
      text: 'Change pet',
      enabled: true,
      items: entries.map((entry) => ({
        kind: 'check',
        id: 'pet-menu-pet-' + entry.id,
        text: entry.name,
        checked: entry.id === currentId,
        enabled: true,
        action: () => choose(entry.id),
      })),
    },
    { kind: 'separator' },
    {
      kind: 'item',
      id: 'pet-menu-add',
      text: 'Add another ' + currentName,
      enabled: true,
      action: () => invoke('add_pet', {}).catch(() => {}),
    },
    {
      kind: 'item',
      id: 'pet-menu-remove',
      text: 'Put ' + currentName + ' away',
      enabled: true,
      action: () => invoke('remove_pet', {}).catch(() => {}),
    },
  ];
}

export async function showPetMenu(currentId, currentName, choose) {
  await popupMenu(await buildPetMenu(currentId, currentName, choose));
}
